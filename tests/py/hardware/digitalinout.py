# DigitalInOut: direction rules, the enumeration members, argument errors and
# the deinitialisation convention.
import board
import digitalio
from digitalio import DigitalInOut, Direction, DriveMode, Pull

print(Direction.OUTPUT, Pull.UP, Pull.DOWN, DriveMode.OPEN_DRAIN, Direction.INPUT is Direction.INPUT)
d = DigitalInOut(board.GP2)
print(d.direction, d.pull)
try:
    d.value = True
except AttributeError as e:
    print(e)
try:
    d.drive_mode
except AttributeError as e:
    print(e)
d.switch_to_output()
print(d.direction, d.value, d.drive_mode)
try:
    d.pull
except AttributeError as e:
    print(e)
d.value = 5
print(d.value)
d.switch_to_output(value=True, drive_mode=DriveMode.OPEN_DRAIN)
print(d.value, d.drive_mode)
d.drive_mode = DriveMode.PUSH_PULL
print(d.drive_mode)
d.switch_to_input(pull=Pull.UP)
print(d.direction, d.pull)
d.direction = Direction.INPUT
print(d.pull)
d.direction = Direction.OUTPUT
print(d.value, d.drive_mode)
d.switch_to_input()
for bad in (5, Direction.INPUT):
    try:
        d.pull = bad
    except TypeError as e:
        print(e)
try:
    d.direction = 1
except ValueError as e:
    print(e)
# Pins are never busy on this board: a second object on the same pin works.
e = DigitalInOut(board.GP2)
for args in ((), (board.GP2, board.GP3), (3,), ("GP2",)):
    try:
        DigitalInOut(*args)
    except TypeError as ex:
        print(ex)
try:
    DigitalInOut(pin=board.GP2)
except TypeError as ex:
    print("TypeError keywords")
with DigitalInOut(board.GP4) as w:
    print(w.direction)
for member in ("value", "direction", "pull", "drive_mode"):
    try:
        getattr(w, member)
    except ValueError as ex:
        print(member, ex)
for call in (lambda: w.switch_to_output(), lambda: w.switch_to_input(), lambda: setattr(w, "value", 1)):
    try:
        call()
    except ValueError as ex:
        print("ValueError")
w.deinit()
w.deinit()
print("done")
