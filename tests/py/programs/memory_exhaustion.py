# Guards running out of memory, with a small port heap, with a small first heap
# area too, and with a tiny port heap: a MemoryError raised through several
# frames while the reserved traceback record is in use must be caught, not
# crash the collector.
# variant: --port-heap 100000
# variant: --heap-start 4096 --port-heap 100000
# variant: --heap-start 4096 --port-heap 20000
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
