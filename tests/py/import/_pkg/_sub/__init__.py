from .. import _helper
from .._helper import f
up = (_helper.word, f())
