# An example program for the simulated board.
def greet(name, times=1):
    for i in range(times):
        print("Hello from Velmora,", name, i + 1)

greet("world", 3)
squares = [n * n for n in range(8)]
print("squares:", squares)
