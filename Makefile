# The two commands: `make demo` and `make test`.
PRESETS ?= mingw32 mingw64
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all bootstrap build test demo fuzz clean dist repro installer-test

fuzz: bootstrap
	@bash tools/run-fuzz.sh

all: build

bootstrap:
	@bash tools/bootstrap.sh

build: bootstrap
	@for p in $(PRESETS); do \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p -j $(JOBS) || exit 1; \
	done

# A test that fails is run once more: under load Wine now and then crashes a
# process at exit after its test has passed. A second failure fails the run,
# and the first one stays in the output.
test: build
	@bash tools/run-fuzz.sh
	@for p in $(PRESETS); do \
	  echo "== ctest $$p"; \
	  ctest --preset $$p -j $(JOBS) --repeat until-pass:2 || exit 1; \
	done

demo: bootstrap
	@cmake --preset mingw32 >/dev/null && cmake --build --preset mingw32 -j $(JOBS) --target overlay-host SyncShellIconOverlay
	@bash tools/demo.sh

# The release folder and zip (stripped modules, symbols, setup program,
# SHA256SUMS) in dist/.
dist: bootstrap
	@bash tools/dist.sh --jobs $(JOBS)

# Two clean clones of the commit build the release in two folders: the same
# bytes. About a minute and a half with 6 jobs, so not part of `make test`.
repro: bootstrap
	@JOBS=$(JOBS) bash tests/installer/reproducible-dist.sh

# The setup program under Wine: install, remove, upgrade of a module in use,
# refusals. Builds a second version of the release for the upgrade.
installer-test: build dist
	@JOBS=$(JOBS) bash tests/installer/run-installer-tests.sh

clean:
	rm -rf build dist
