# The two commands: `make demo` and `make test`.
PRESETS ?= mingw32 mingw64
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all bootstrap build test demo fuzz clean overlay-chart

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
	@cmake --preset mingw32 >/dev/null && cmake --build --preset mingw32 -j $(JOBS) --target SyncOverlayDoctor make-sample-tree SyncShellIconOverlay
	@cmake --preset mingw64 >/dev/null && cmake --build --preset mingw64 -j $(JOBS) --target SyncShellIconOverlay
	@bash tools/demo.sh

# The Done search's cost by depth, ours against the true minimum: runs the
# x86 overlay-bench under Wine and draws its per-depth CSV as the PNG the
# README shows.
overlay-chart: bootstrap
	@cmake --preset mingw32 >/dev/null && cmake --build --preset mingw32 -j $(JOBS) --target overlay-bench SyncShellIconOverlay
	@cd build && ../cmake/wine-run --prefix wineprefix mingw32/bin/overlay-bench.exe --csv overlay-depth.csv
	@gnuplot -e "csv='build/overlay-depth.csv'; png='bench/overlay-depth.png'" bench/overlay-chart.gp
	@echo "overlay-chart: bench/overlay-depth.png from build/overlay-depth.csv"

clean:
	rm -rf build
