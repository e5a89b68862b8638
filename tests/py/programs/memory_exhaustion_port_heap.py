# Guards running out of memory (--port-heap 100000): a MemoryError raised through several frames while the reserved traceback record is in use must be caught, not crash the collector.
# args: --port-heap 100000
# expect: MemoryError nodes True
# expect: MemoryError dict
# expect: MemoryError str True
# expect: MemoryError int
# expect: MemoryError list
# expect: MemoryError set
# expect: MemoryError gen
# expect: MemoryError bulk
# expect: MemoryError
# expect: still alive 4950 ['0', '1', '2', '3', '4']
# expect: cleanup True
# expect: attempt 0 MemoryError
# expect: cleanup True
# expect: attempt 1 MemoryError
# expect: cleanup True
# expect: attempt 2 MemoryError
# expect: done
import _memory_hogs
print('done')
