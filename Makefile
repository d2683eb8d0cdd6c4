# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= 2
BUILD ?= build
ASAN_BUILD ?= build-asan
ARGS ?=

.PHONY: all deps test-deps deb test-package build check test test-asan test-wine test-fuzz fuzz fuzz-build windows dist run bench clean test-desktops test-trixie test-testing test-unstable test-guest
FUZZ_SECONDS ?= 300
FUZZERS = convert regfile options

all: build

deps:
	@scripts/deps.sh build x11

# The window managers and Wayland compositors the tests run the eyes under;
# one that cannot be installed is reported by its test as not run.
test-deps: deps
	@scripts/deps.sh --optional desktops
	@scripts/deps.sh --optional kde-wayland
	@scripts/deps.sh --optional gnome-wayland

# The program and its tests with what is installed; nothing is installed.
# Configured every time (a second when nothing changed): what the test set-up
# installed since the last build (the Wayland tests' client) is then found.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The inner loop: build and run the tests as shipped, no sanitizers and no
# installs (a set-up whose programs are missing says it did not run).
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test under AddressSanitizer and UBSan, a short run of each fuzzer, the
# Windows programs under Wine, the Debian package, the desktops of Debian 13
# and Debian testing, then every test again as shipped. The test packages
# come first: the build looks for what the Wayland tests need. Here every
# test runs: one that says it did not run fails the whole.
test: deps test-deps build test-asan test-fuzz test-wine test-package test-desktops
	cd $(BUILD) && set -o pipefail && ctest --output-on-failure -j $(JOBS) | tee ctest.log
	@! grep -A30 "The following tests did not run" $(BUILD)/ctest.log || \
	  { echo "make test: the tests above did not run"; exit 1; }

# The project built in a Debian 13 (trixie) root with its compiler, and the
# Wayland tests under its KWin, GNOME Shell, sway and labwc; then the same in
# Debian testing (forky), whose sway and labwc offer cursor sessions. Each
# root is made once with debootstrap and kept in /var/cache/voggle/roots.
test-desktops: test-trixie test-testing

test-trixie:
	tests/desktops/run.sh trixie

test-testing:
	tests/desktops/run.sh forky

# The same in Debian unstable, brought up to date at each run.
test-unstable:
	tests/desktops/run.sh unstable

# The eyes on a DRM device, as a user's session runs: a QEMU guest (software
# emulation) of Debian unstable boots into Hyprland, KWin and GNOME Shell in
# turn and runs the guest's checks there. Its disk is made once (about 2
# minutes) and kept in /var/cache/voggle/guest; each boot takes about a
# minute on 2 cores. Not part of `make test`.
test-guest:
	tests/guest/run.sh

test-asan: test-deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVOGGLE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

fuzz-build:
	@scripts/deps.sh build fuzz
	CXX=clang++ cmake -S . -B build-fuzz -DVOGGLE_FUZZ=ON -DVOGGLE_TESTS=OFF -DVOGGLE_X11=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)

# Each fuzzer for FUZZ_SECONDS, from the seeds in fuzz/corpus; what it finds
# goes to out/fuzz, never into the seeds.
fuzz: fuzz-build
	@for t in $(FUZZERS); do \
	  mkdir -p out/fuzz/$$t && echo "fuzz: $$t for $(FUZZ_SECONDS) s" && \
	  ./build-fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=out/fuzz/ \
	    out/fuzz/$$t fuzz/corpus/$$t 2>&1 | grep -E '^stat::number_of_executed_units|ERROR|SUMMARY|Done' ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

test-fuzz:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=20

# Both Windows programs, cross-built with mingw-w64.
windows:
	@scripts/deps.sh build windows
	@scripts/deps.sh --optional windows32
	cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake -DMINGW_ARCH=x86_64 -DCMAKE_BUILD_TYPE=Release
	cmake --build build-win64 -j $(JOBS)
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake -DMINGW_ARCH=i686 -DCMAKE_BUILD_TYPE=Release
	cmake --build build-win32 -j $(JOBS)

# Both programs; the i686 one where this machine runs 32-bit code. The
# 64-bit one on two monitors too, where Xorg's dummy driver can be installed.
test-wine: windows
	@scripts/deps.sh --optional monitors
	tests/win32/run_wine_tests.sh build-win64 build-win32

# A zip for Windows users: both programs and the README.
dist: windows
	rm -rf out/dist && mkdir -p out/dist
	cp build-win64/voggle-x86_64.exe build-win32/voggle-i686.exe out/dist/
	cp README.md out/dist/
	rm -f out/voggle-windows.zip
	cd out/dist && zip -q -9 ../voggle-windows.zip voggle-x86_64.exe voggle-i686.exe README.md
	@echo "dist: out/voggle-windows.zip"

# The Debian package, out/voggle_<version>_amd64.deb, built with the
# distribution's hardening flags.
deb: deps
	@scripts/deps.sh run package
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DVOGGLE_TESTS=OFF -DVOGGLE_PACKAGE=ON \
	  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
	cmake --build build-deb -j $(JOBS)
	mkdir -p out && cd build-deb && cpack -B $(CURDIR)/out/cpack && mv $(CURDIR)/out/cpack/voggle_*.deb $(CURDIR)/out/
	rm -rf out/cpack
	@ls out/voggle_*.deb

# The package built, checked, installed into a throwaway root, run and removed.
test-package: deb
	tests/package/run_package_tests.sh

bench: deps $(BUILD)/Makefile
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVOGGLE_BENCH=ON -DVOGGLE_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/voggle_bench
	./build-bench/bench/voggle_registry_bench
	cmake --build $(BUILD) -j $(JOBS) --target voggle
	bench/x11_instructions.sh $(BUILD)/voggle

# The eyes on the current display; with none, a screenshot from a virtual one.
run: deps build
	@scripts/run.sh $(BUILD)/voggle $(ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz build-win64 build-win32 out
