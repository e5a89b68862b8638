# busio and the bus devices on a bare board: construction refused as this
# board's device tree says, the lock rules, argument checks, a NACK.
import board
import busio
import digitalio
from halvane_bus_device.i2c_device import I2CDevice
from halvane_bus_device.spi_device import SPIDevice

for make in (lambda: busio.I2C(board.GP1, board.GP0), lambda: busio.SPI(board.GP2, MOSI=board.GP3),
             lambda: busio.UART(board.GP0, board.GP1)):
    try:
        make()
    except NotImplementedError as e:
        print("NotImplementedError", e)
for make in (lambda: busio.SPI(board.GP2), lambda: busio.I2C(3, board.GP0), lambda: busio.SPI(board.GP2, MISO=7)):
    try:
        make()
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
i2c = board.I2C0()
for call in (i2c.scan, lambda: i2c.probe(0x40), lambda: i2c.writeto(0x40, b"x"),
             lambda: i2c.readfrom_into(0x40, bytearray(1)),
             lambda: i2c.writeto_then_readfrom(0x40, b"x", bytearray(1))):
    try:
        call()
    except RuntimeError as e:
        print(e)
print(i2c.try_lock(), i2c.try_lock())
print(i2c.scan(), i2c.probe(0x40))
try:
    i2c.writeto(0x40, b"\x00")
except OSError as e:
    print("OSError", e.errno)
try:
    i2c.readfrom_into(0x40, bytearray(0))
except ValueError as e:
    print(e)
try:
    i2c.readfrom_into(0x40, bytearray(4), start=3, end=1)
except ValueError as e:
    print(e)
try:
    i2c.writeto_then_readfrom(0x40, b"x", bytearray(2), in_start=2)
except ValueError as e:
    print(e)
try:
    i2c.writeto(0x40, b"")
except OSError as e:
    print("OSError", e.errno)
i2c.unlock()
try:
    i2c.scan()
except RuntimeError as e:
    print(e)
i2c.deinit()
print(i2c.try_lock())
i2c.unlock()
try:
    I2CDevice(i2c, 0x77)
except ValueError as e:
    print(e)
dev = I2CDevice(i2c, 0x77, probe=False)
with dev as d:
    print(d is dev)
    try:
        d.write(b"\x01")
    except OSError as e:
        print("OSError", e.errno)
print(i2c.try_lock())
i2c.unlock()
try:
    SPIDevice(None, chip_select=board.GP5)
except TypeError as e:
    print(e)
cs = digitalio.DigitalInOut(board.GP5)
SPIDevice(None, chip_select=cs)
print(cs.direction, cs.value)
