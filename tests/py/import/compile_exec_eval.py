# Guards compile, exec and eval: their namespaces, that the caller's globals are current again afterwards (also after an error), code objects run in a given dict, and the argument errors.
x = "outer"
print(eval("1+1", {}), x)
d = {}
exec(compile("x=5\ny=x*2", "f", "exec"), d)
print(d["x"], d["y"], x)
print(eval(compile("3*4", "f", "eval")))
g = {"a": 1}
l = {"b": 2}
print(eval("a + b", g, l))
exec("c = a + b", g, l)
print(l["c"], "c" in g)
exec(b"z = 7", g)
print(g["z"])
exec("x_local = 9")
print(x_local)
try:
    exec("raise ValueError('inside')", {})
except ValueError as e:
    print(e, x)
try:
    eval("1 +", {})
except SyntaxError:
    print("SyntaxError", x)
for bad in [lambda: eval("1", 5), lambda: eval("1", {}, 5), lambda: compile("1", "f", "bogus"), lambda: eval(5)]:
    try:
        bad()
    except (TypeError, ValueError) as e:
        print(type(e))
