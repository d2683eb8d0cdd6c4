# The two commands a newcomer needs: `make run` and `make test`.
JOBS ?= 2
BUILD ?= build
ASAN_BUILD ?= build-asan
ARGS ?=

.PHONY: all deps build test test-asan test-wine windows dist run bench clean

all: build

deps:
	@scripts/deps.sh build x11

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# Every test under AddressSanitizer and UBSan, the Windows programs under
# Wine, then every test again as shipped.
test: build test-asan test-wine
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVOGGLE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Both Windows programs, cross-built with mingw-w64.
windows:
	@scripts/deps.sh build windows
	cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build build-win64 -j $(JOBS)
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build build-win32 -j $(JOBS)

# This machine runs 64-bit code only: the x86_64 program is the one tested.
test-wine: windows
	tests/win32/run_wine_tests.sh build-win64/voggle.exe build-win64/voggle_probe.exe

# A zip for Windows users: both programs and the README.
dist: windows
	rm -rf out/dist && mkdir -p out/dist
	cp build-win64/voggle.exe out/dist/voggle-x86_64.exe
	cp build-win32/voggle.exe out/dist/voggle-i686.exe
	cp README.md out/dist/
	rm -f out/voggle-windows.zip
	cd out/dist && zip -q -9 ../voggle-windows.zip voggle-x86_64.exe voggle-i686.exe README.md
	@echo "dist: out/voggle-windows.zip"

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVOGGLE_BENCH=ON -DVOGGLE_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/voggle_bench

# The eyes on the current display; with none, a screenshot from a virtual one.
run: build
	@scripts/run.sh $(BUILD)/voggle $(ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-win64 build-win32 out
