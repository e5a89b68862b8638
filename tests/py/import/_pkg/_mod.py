from . import _helper
name = ("pkg._mod sees", _helper.word)
