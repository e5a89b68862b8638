# Guards the warnings module: the printed "Category: message" line on every
# call, the filter's actions and its refusals, and that a warning class must
# derive from Warning.
import warnings

class Custom(Warning):
    pass

warnings.warn("x")
warnings.warn("x")
warnings.warn("custom", Custom)
warnings.warn(message=42, category=FutureWarning)
for bad in (ValueError, 5, "Warning"):
    try:
        warnings.warn("x", bad)
    except TypeError as e:
        print("TypeError:", e)
warnings.simplefilter("ignore")
warnings.warn("hidden")
warnings.simplefilter("always")
warnings.warn("shown")
warnings.simplefilter("error")
for category in (Warning, FutureWarning, Custom):
    try:
        warnings.warn("raised", category)
    except Warning as e:
        print(type(e).__name__, e.args)
try:
    warnings.simplefilter("default")
except ValueError as e:
    print("ValueError", e.args)
try:
    warnings.warn("still an error")
except Warning:
    print("filter kept")
