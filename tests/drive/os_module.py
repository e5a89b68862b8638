# Guards the os functions on the drive: the current directory, listings,
# the virtual root's answers, getenv from /settings.toml, urandom and uname.
import os

print(os.getcwd())
os.chdir("/lib")
print(os.getcwd(), os.listdir())
with open("mod.txt", "w") as f:
    f.write("in lib")
print(os.listdir(), open("/lib/mod.txt").read())
os.chdir("..")
print(os.getcwd(), "lib" in os.listdir())
try:
    os.mkdir("/")
except OSError as e:
    print("mkdir /", e.args[0])
print(os.stat("/"))
print(os.stat("/lib/mod.txt")[6], os.stat("/lib/")[0])
try:
    os.chdir("/nowhere")
except OSError as e:
    print("chdir", e.args[0], os.getcwd())
os.chdir("/")
with open("/settings.toml", "w") as f:
    f.write('# settings\nNAME = "board \\"one\\""\nCOUNT = 12  # a number\nNAMES = "no"\n[section]\nLATER = "x"\n')
print(os.getenv("NAME"), os.getenv("COUNT"), os.getenv("NAM"), os.getenv("LATER", "default"))
print(len(os.urandom(4)), os.urandom(4) != os.urandom(4), os.sep)
u = os.uname()
print(u.sysname, u.nodename, u.machine, u[2] == u.release, u.version.startswith(u.release + " on "))
os.utime("/lib/mod.txt", (1700000000, 1700000000))
print(os.stat("/lib/mod.txt")[8])
os.remove("/lib/mod.txt")
os.sync()
print(os.listdir("/lib"))
