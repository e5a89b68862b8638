name = "olc only"

def fail():
    raise ValueError("from " + __name__)
