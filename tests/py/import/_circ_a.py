a_early = 1
import _circ_b
a_late = _circ_b.b_value
