import _counter
_counter.runs += 1
partial = True
raise ValueError("body failed")
