# Guards a tokenizer, recursive-descent parser and tree evaluator: string scanning, tuple trees, a dispatch dict of lambdas, and CalcError raised from deep recursion with and without 'from None'.
# A tiny calculator: tokenizer, recursive-descent parser, evaluator with variables.
class Token:
    def __init__(self, kind, text):
        self.kind, self.text = kind, text
    def __repr__(self):
        return "%s:%s" % (self.kind, self.text)

class CalcError(Exception):
    def __init__(self, msg, pos=None):
        super().__init__(msg)
        self.pos = pos

def tokenize(src):
    toks = []
    i = 0
    while i < len(src):
        ch = src[i]
        if ch.isspace():
            i += 1
        elif ch.isdigit():
            j = i
            while j < len(src) and src[j].isdigit():
                j += 1
            toks.append(Token("num", src[i:j])); i = j
        elif ch.isalpha() or ch == "_":
            j = i
            while j < len(src) and (src[j].isalpha() or src[j].isdigit() or src[j] == "_"):
                j += 1
            toks.append(Token("name", src[i:j])); i = j
        elif ch in "+-*/%()=^,":
            toks.append(Token("op", ch)); i += 1
        else:
            raise CalcError("bad character %r" % ch, i)
    toks.append(Token("end", ""))
    return toks

class Parser:
    def __init__(self, toks):
        self.toks = toks; self.i = 0
    def peek(self):
        return self.toks[self.i]
    def take(self, text=None):
        t = self.toks[self.i]
        if text is not None and t.text != text:
            raise CalcError("expected %s, got %r" % (text, t.text), self.i)
        self.i += 1
        return t
    def statement(self):
        if self.peek().kind == "name" and self.toks[self.i + 1].text == "=":
            name = self.take().text
            self.take("=")
            return ("assign", name, self.expr())
        return self.expr()
    def expr(self):
        node = self.term()
        while self.peek().text in ("+", "-"):
            op = self.take().text
            node = (op, node, self.term())
        return node
    def term(self):
        node = self.power()
        while self.peek().text in ("*", "/", "%"):
            op = self.take().text
            node = (op, node, self.power())
        return node
    def power(self):
        base = self.unary()
        if self.peek().text == "^":
            self.take()
            return ("^", base, self.power())
        return base
    def unary(self):
        if self.peek().text == "-":
            self.take()
            return ("neg", self.unary())
        return self.atom()
    def atom(self):
        t = self.take()
        if t.kind == "num":
            return ("num", int(t.text))
        if t.kind == "name":
            if self.peek().text == "(":
                self.take("(")
                args = [self.expr()]
                while self.peek().text == ",":
                    self.take()
                    args.append(self.expr())
                self.take(")")
                return ("call", t.text, args)
            return ("var", t.text)
        if t.text == "(":
            e = self.expr()
            self.take(")")
            return e
        raise CalcError("unexpected %r" % t.text, self.i - 1)

FUNCS = {"max": max, "min": min, "abs": abs, "gcd": lambda a, b: a if b == 0 else FUNCS["gcd"](b, a % b)}
OPS = {"+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b,
       "/": lambda a, b: a // b, "%": lambda a, b: a % b, "^": lambda a, b: a ** b}

def evaluate(node, env):
    kind = node[0]
    if kind == "num":
        return node[1]
    if kind == "var":
        try:
            return env[node[1]]
        except KeyError:
            raise CalcError("undefined " + node[1]) from None
    if kind == "neg":
        return -evaluate(node[1], env)
    if kind == "assign":
        env[node[1]] = v = evaluate(node[2], env)
        return v
    if kind == "call":
        f = FUNCS.get(node[1])
        if f is None:
            raise CalcError("no function " + node[1])
        return f(*[evaluate(a, env) for a in node[2]])
    a, b = evaluate(node[1], env), evaluate(node[2], env)
    try:
        return OPS[kind](a, b)
    except ZeroDivisionError:
        raise CalcError("division by zero in %s" % kind)

env = {}
program = """x = 6 * 7
y = x - 2 ^ 3 ^ 2 + (1 - 3) * -4
z = max(x, y, 100) % 7
big = 2 ^ 100 / 3
gcd(84, 36) + abs(-5)
w + 1
1 / (x - 42)
3 $ 4
(1 + 2
min(1)
q = -(-7) * 3"""
for line in program.split("\n"):
    try:
        tree = Parser(tokenize(line)).statement()
        print("%-22s => %s" % (line, evaluate(tree, env)))
    except CalcError as e:
        print("%-22s !! %s (pos %s, cause %s)" % (line, e, e.pos, type(e.__cause__).__name__))
    except TypeError as e:
        print("%-22s !! TypeError" % line)
print(sorted(env.items()))
print(tokenize("a1 = (b_2+33)"))
