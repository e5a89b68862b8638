import _circ_a
b_value = ("b saw a_early", _circ_a.a_early, "has a_late", hasattr(_circ_a, "a_late"))
