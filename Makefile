# The two commands a newcomer needs: `make run` and `make test`.
JOBS ?= 2
BUILD ?= build
ASAN_BUILD ?= build-asan
ARGS ?=

.PHONY: all deps build test test-asan run bench clean

all: build

deps:
	@scripts/deps.sh build x11

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# Every test, then every test again under AddressSanitizer and UBSan.
test: build test-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVOGGLE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVOGGLE_BENCH=ON -DVOGGLE_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/voggle_bench

# The eyes on the current display; with none, a screenshot from a virtual one.
run: build
	@scripts/run.sh $(BUILD)/voggle $(ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench
