# Guards the write-rule table through storage.remount: Python may write unless
# the guard is on and the USB host owns the drive.
import os, storage

for readonly, disable in ((False, False), (True, False), (True, True), (False, True)):
    storage.remount("/", readonly, disable_concurrent_write_protection=disable)
    try:
        with open("/probe.txt", "w") as f:
            f.write("x")
        result = "python writes"
    except OSError as e:
        result = "OSError %d" % e.args[0]
    print(readonly, disable, storage.getmount("/").readonly, result)
try:
    storage.remount("/lib")
except OSError as e:
    print("remount /lib: OSError", e.args[0])
try:
    storage.mount(storage.getmount("/"), "/")
except OSError as e:
    print("mount over /: OSError", e.args[0])
for fn in (storage.disable_usb_drive, storage.enable_usb_drive):
    try:
        fn()
    except RuntimeError as e:
        print(e)
