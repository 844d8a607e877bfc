# The two commands: `make demo` and `make test`.
PRESETS ?= mingw32 mingw64
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all bootstrap bootstrap-dist build test demo fuzz bench-native clean dist repro installer-test overlay-bench overlay-chart overlay-share-bench

# `make` alone builds both presets.
all: build

bootstrap:
	@bash tools/bootstrap.sh

# Only what the release needs: its pinned toolchain, no Wine, clang,
# benchmark peers, FUSE or gnuplot.
bootstrap-dist:
	@bash tools/bootstrap.sh dist

build: bootstrap
	@for p in $(PRESETS); do \
	  bash tools/configure-preset.sh $$p && cmake --build --preset $$p -j $(JOBS) || exit 1; \
	done

# A test that fails is run once more: Wine 8 can kill a process at exit
# after its test has passed (SIGSEGV, exit status 139) when one of its
# threads is still starting; tests/support/TestMain.cpp keeps googletest's
# own thread out of that window (see the README). A second failure fails
# the run;
# a test that passes only on the second run is named as flaky, with the exit
# code of its first run, so that flakiness stays in sight. The native tests
# and the fuzz pass run beside them (tools/run-tests.sh).
test: build
	@bash tools/run-tests.sh $(JOBS) $(PRESETS)

fuzz: bootstrap
	@JOBS=$(JOBS) bash tools/run-fuzz.sh

demo: bootstrap
	@bash tools/configure-preset.sh mingw32 && cmake --build --preset mingw32 -j $(JOBS) --target SyncOverlayDoctor make-sample-tree SyncShellIconOverlay
	@bash tools/configure-preset.sh mingw64 && cmake --build --preset mingw64 -j $(JOBS) --target SyncShellIconOverlay
	@bash tools/demo.sh

# The release folder and zip (stripped modules, symbols, setup program, MSI
# packages, BUILDINFO, SBOM, SHA256SUMS) in dist/, from a clean commit.
dist: bootstrap-dist
	@bash tools/dist.sh --jobs $(JOBS)

# Two clean clones of the commit build the release in two folders: the same
# bytes. About three minutes with 6 jobs, so not part of `make test`.
repro: bootstrap-dist
	@JOBS=$(JOBS) bash tests/installer/reproducible-dist.sh

# The setup program under Wine: install, remove, upgrade of a module in use,
# refusals. Builds a second version of the release for the upgrade.
installer-test: build dist
	@JOBS=$(JOBS) bash tests/installer/run-installer-tests.sh

# The formatter and the record parse natively (clang -O2) against glibc,
# {fmt} and libtorrent; prints medians, spreads and ratios, never fails.
bench-native: bootstrap
	@bash tools/configure-preset.sh host-bench && cmake --build --preset host-bench -j $(JOBS) >/dev/null
	@build/host-bench/bin/format-native-bench
	@build/host-bench/bin/bencode-native-bench

# The three handlers per kind of item and over the whole bench tree against
# the true minimum, x86 under Wine; prints medians, spreads and ratios.
overlay-bench: bootstrap
	@bash tools/configure-preset.sh mingw32 && cmake --build --preset mingw32 -j $(JOBS) --target overlay-bench SyncShellIconOverlay
	@cd build && ../cmake/wine-run --prefix wineprefix mingw32/bin/overlay-bench.exe

# The Done search's cost by depth, ours against the true minimum: runs the
# x86 overlay-bench under Wine and draws its per-depth CSV as the PNG the
# README shows.
overlay-chart: bootstrap
	@bash tools/configure-preset.sh mingw32 && cmake --build --preset mingw32 -j $(JOBS) --target overlay-bench SyncShellIconOverlay
	@cd build && ../cmake/wine-run --prefix wineprefix mingw32/bin/overlay-bench.exe --csv overlay-depth.csv
	@gnuplot -e "csv='build/overlay-depth.csv'; png='bench/overlay-depth.png'" bench/overlay-chart.gp
	@echo "overlay-chart: bench/overlay-depth.png from build/overlay-depth.csv"

# overlay-bench's network rows: the x86 build on a FUSE share that answers
# each operation after 1 ms, then on the same share dead; then the office
# network's failures (several dead shares, a hung folder, a slow share).
overlay-share-bench: bootstrap
	@bash tools/configure-preset.sh mingw32 && cmake --build --preset mingw32 -j $(JOBS) --target overlay-bench overlay-share-scenarios SyncShellIconOverlay
	@bash bench/run-share-bench.sh mingw32

clean:
	rm -rf build dist
