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

run: build-host
	./build/host/velmora selfcheck
	./build/host/velmora run examples/code.py

test: deps $(addprefix build-,$(PRESETS))
	JOBS=$(JOBS) $(PYTHON) tools/run_tests.py
