# A block device in RAM for the filesystem tests, in the protocol with ioctl,
# with a switch that makes its reads answer a chosen result.
class RAMDev:
    def __init__(self, blocks):
        self.blocks = [b"\0" * 512] * blocks
        self.read_result = None
        self.writes = 0

    def readblocks(self, n, buf):
        for i in range(len(buf) // 512):
            buf[i * 512:(i + 1) * 512] = self.blocks[n + i]
        return self.read_result

    def writeblocks(self, n, buf):
        self.writes += 1
        for i in range(len(buf) // 512):
            self.blocks[n + i] = bytes(buf[i * 512:(i + 1) * 512])

    def ioctl(self, op, arg):
        if op == 4:
            return len(self.blocks)
        if op == 5:
            return 512


# The protocol without ioctl: count and sync.
class OldRAMDev(RAMDev):
    ioctl = None

    def count(self):
        return len(self.blocks)

    def sync(self):
        pass
