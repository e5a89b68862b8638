# Guards getpass: nothing typed is echoed, backspace and delete remove the
# last byte, other control codes are ignored, bytes above 127 become the
# characters U+0080 to U+00FF, and CTRL-D on an empty line is EOFError; and
# ostrel.const returns its argument.
# stdin: b"ab\x08c\r\x01x\x7fy\n\rz\xe9\rq\x04\r\x04"
import getpass
import ostrel

print(repr(getpass.getpass()))
print(repr(getpass.getpass("Key? ")))
print(repr(getpass.getpass(prompt="")))
print(repr(getpass.getpass("more: ")))
try:
    getpass.getpass("last: ")
except EOFError:
    print("EOFError")
print(ostrel.const(5), ostrel.const("s"), ostrel.const(None))
