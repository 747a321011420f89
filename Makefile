# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

# Rebuilds reuse earlier compilations (in any clone of the tree) when ccache is there.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
export CCACHE_BASEDIR := $(CURDIR)
# Debug info names the build folder; without this every clone would miss the cache.
export CCACHE_NOHASHDIR := 1
LAUNCHER_FLAGS := -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
endif

.PHONY: all deps configure build test run test-asan test-tsan clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER_FLAGS) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Builds only what it starts, quietly apart from the build's own progress.
RUN_TARGETS ?= VelmoraFilter VelmoraVPNFirewall fwctl
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS) -- --no-print-directory
	@scripts/run.sh $(BUILD)

# The non-GUI libraries and their tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan \
	  CMAKE_FLAGS="-DVELMORA_SANITIZE=address,undefined -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_BENCH=OFF"

# The same under ThreadSanitizer.
test-tsan:
	@TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan-suppressions.txt $(TSAN_OPTIONS)" \
	  $(MAKE) --no-print-directory test BUILD=build-tsan \
	  CMAKE_FLAGS="-DVELMORA_SANITIZE=thread -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_BENCH=OFF"

clean:
	rm -rf build build-asan build-tsan
