word = "helper"
def f():
    return "f"
