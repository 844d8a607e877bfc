# The two commands: `make demo` and `make test`.
PRESETS ?= mingw32 mingw64
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all bootstrap build test demo fuzz clean

# `make` alone builds both presets.
all: build

bootstrap:
	@bash tools/bootstrap.sh

build: bootstrap
	@for p in $(PRESETS); do \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p -j $(JOBS) || exit 1; \
	done

# A test that fails is run once more: under load Wine now and then crashes a
# process at exit after its test has passed. A second failure fails the run;
# a test that passes only on the second run is named as flaky, with the exit
# code of its first run, so that flakiness stays in sight.
test: build
	@JOBS=$(JOBS) bash tools/run-fuzz.sh
	@for p in $(PRESETS); do \
	  echo "== ctest $$p"; \
	  bash tools/run-ctest.sh $$p $(JOBS) || exit 1; \
	done

fuzz: bootstrap
	@JOBS=$(JOBS) bash tools/run-fuzz.sh

demo: bootstrap
	@cmake --preset mingw32 >/dev/null && cmake --build --preset mingw32 -j $(JOBS) --target overlay-host SyncShellIconOverlay
	@bash tools/demo.sh

clean:
	rm -rf build
