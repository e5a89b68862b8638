# Guards the layout of help("modules"): the names of both built-in module maps,
# sorted, in four columns 18 wide, filled column by column, then the closing
# line. The list is that of the test builds, which carry _faultinject.
# requires: _faultinject
help('modules')
# expect: __future__        digitalio         microcontroller   storage
# expect: __main__          errno             msgpack           struct
# expect: _faultinject      gc                nvm               supervisor
# expect: aesio             getpass           os                sys
# expect: array             halvane_bus_device                  ostrel            time
# expect: board             hashlib           rainbowio         traceback
# expect: builtins          io                random            usb_cdc
# expect: busio             json              rotaryio          warnings
# expect: collections       math              sdcardio
# expect: Plus any modules on the filesystem
