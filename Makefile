# The two set-up commands of the README: `make run` and `make test`.
PRESETS := host asan gcstress release
JOBS ?= $(shell nproc)
PYTHON := /usr/bin/python3

.PHONY: run test deps build $(addprefix build-,$(PRESETS))

deps:
	@sh tools/install-deps.sh

# A static pattern rule: make does not search implicit rules for phony targets.
$(addprefix build-,$(PRESETS)): build-%: deps
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)

build: build-host

# The simulated board with its console on this terminal; its flash (and so its
# drive) persists in build/board-flash.bin.
FLASH := build/board-flash.bin
run: build-host
	@echo "The drive is the FAT volume at byte 1576960 of $(FLASH); while the board is off:"
	@echo "  ./build/host/velmora fat ls|get|put $(FLASH)@@1576960 ...   or   mdir -i $(FLASH)@@1576960 ::"
	@echo "CTRL-] (or the end of input) powers the board off; CTRL-C reaches the running program."
	./build/host/velmora board --flash $(FLASH)

test: deps $(addprefix build-,$(PRESETS))
	JOBS=$(JOBS) $(PYTHON) tools/run_tests.py
