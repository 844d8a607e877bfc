# The two commands: `make demo` and `make test`.
PRESETS ?= mingw32 mingw64
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all bootstrap build test demo fuzz clean

fuzz: bootstrap
	@bash tools/run-fuzz.sh

all: build

bootstrap:
	@bash tools/bootstrap.sh

build: bootstrap
	@for p in $(PRESETS); do \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p -j $(JOBS) || exit 1; \
	done

test: build
	@bash tools/run-fuzz.sh
	@for p in $(PRESETS); do \
	  echo "== ctest $$p"; \
	  ctest --preset $$p -j $(JOBS) || exit 1; \
	done

demo: bootstrap
	@cmake --preset mingw32 >/dev/null && cmake --build --preset mingw32 -j $(JOBS) --target overlay-host SyncShellIconOverlay
	@bash tools/demo.sh

clean:
	rm -rf build
