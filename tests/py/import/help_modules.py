# Guards the layout of help("modules"): the names of both built-in module maps,
# sorted, in four columns 18 wide, filled column by column, then the closing
# line. The list is that of the test builds, which carry _faultinject.
# requires: _faultinject
help('modules')
# expect: __future__        errno             msgpack           sys
# expect: __main__          gc                os                time
# expect: _faultinject      getpass           ostrel            traceback
# expect: aesio             hashlib           rainbowio         usb_cdc
# expect: array             io                random            warnings
# expect: builtins          json              storage
# expect: collections       math              struct
# expect: Plus any modules on the filesystem
