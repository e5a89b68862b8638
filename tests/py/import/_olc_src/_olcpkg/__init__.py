name = "package from olc"
from . import _part
