# The board table, the pin catalogue, pin printing and the bus singletons.
import board
import microcontroller

print(board.LED is board.LED0 is microcontroller.pin.P_25)
print(board.LED, board.GP26, board.A2, microcontroller.pin.P_23, microcontroller.pin.P_29)
print(board.GP26_A0 is board.A0 is microcontroller.pin.P_26)
print(board.board_id)
names = [n for n in dir(board) if not n.startswith("__")]
print(len(names), "GP23" in names, "GP29" in names, "SPI" in names)
print(board.I2C0() is board.PICO_I2C() is board.PICO_I2C0(), board.I2C1() is board.PICO_I2C1())
print(board.I2C0() is board.I2C1(), board.UART() is board.PICO_SERIAL())
print(type(board.I2C0()).__name__, type(board.UART()).__name__)
try:
    microcontroller.Pin()
except TypeError as e:
    print("TypeError")
cpu = microcontroller.cpu
print(cpu.frequency, cpu.voltage, cpu.temperature, cpu.reset_reason)
uid = cpu.uid
print(type(uid).__name__, len(uid), uid is cpu.uid)
print(microcontroller.watchdog, microcontroller.RunMode.SAFE_MODE, microcontroller.ResetReason.POWER_ON)
print(microcontroller.on_next_reset(microcontroller.RunMode.BOOTLOADER))
for bad in (3, None, "NORMAL"):
    try:
        microcontroller.on_next_reset(bad)
    except ValueError as e:
        print(e)
microcontroller.disable_interrupts()
microcontroller.disable_interrupts()
microcontroller.enable_interrupts()
microcontroller.enable_interrupts()
print(microcontroller.delay_us(10))
