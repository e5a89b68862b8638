# A small interpreter: tokenize, parse and evaluate arithmetic programs.
def tokenize(src):
    toks = []
    i = 0
    n = len(src)
    while i < n:
        c = src[i]
        if c in " \n":
            i += 1
        elif c.isdigit():
            j = i
            while j < n and src[j].isdigit():
                j += 1
            toks.append(("num", int(src[i:j])))
            i = j
        elif c.isalpha():
            j = i
            while j < n and src[j].isalpha():
                j += 1
            toks.append(("name", src[i:j]))
            i = j
        else:
            toks.append(("op", c))
            i += 1
    toks.append(("end", None))
    return toks


class Parser:
    def __init__(self, toks):
        self.toks = toks
        self.pos = 0

    def peek(self):
        return self.toks[self.pos]

    def take(self):
        t = self.toks[self.pos]
        self.pos += 1
        return t

    def statement(self):
        kind, name = self.take()
        self.take()  # '='
        return ("set", name, self.expr())

    def expr(self):
        node = self.term()
        while self.peek() in (("op", "+"), ("op", "-")):
            op = self.take()[1]
            node = (op, node, self.term())
        return node

    def term(self):
        node = self.atom()
        while self.peek() in (("op", "*"), ("op", "%")):
            op = self.take()[1]
            node = (op, node, self.atom())
        return node

    def atom(self):
        kind, val = self.take()
        if kind == "op":
            node = self.expr()
            self.take()
            return node
        return (kind, val)


def evaluate(node, env):
    kind = node[0]
    if kind == "num":
        return node[1]
    if kind == "name":
        return env[node[1]]
    a = evaluate(node[1], env)
    b = evaluate(node[2], env)
    if kind == "+":
        return a + b
    if kind == "-":
        return a - b
    if kind == "*":
        return a * b
    return a % b


src = "a = 1\nb = 2\n"
for i in range(60):
    src += "a = (a * 3 + b * %d) %% 10007\nb = (b + a - %d) %% 65521\n" % (i, i * 5)
env = {}
for r in range(300):
    p = Parser(tokenize(src))
    prog = []
    while p.peek()[0] != "end":
        prog.append(p.statement())
    for st in prog:
        env[st[1]] = evaluate(st[2], env)
print(len(prog), env["a"], env["b"])
