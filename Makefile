# The two commands of the README do all set-up on a fresh Debian 12 machine:
#   make run [FILE=path/to/doc.md]   set-up, release build, open the viewer
#   make test                        set-up, format check, sanitizer build, every test
# and, after a change of the look:
#   make renders                     the reading column and the window as PNG files, build/renders

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= docs/sample.md
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

# The test build uses clang when it is there, so the fuzz target is built and run with it.
HAVE_CLANG := $(shell command -v clang++ >/dev/null 2>&1 && echo yes)
ifeq ($(HAVE_CLANG),yes)
TEST_FLAGS := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILLMOX_FUZZ=ON
endif

# The tests of the layout threads under ThreadSanitizer (a build of their own; not in make test).
TSAN_TESTS := kit_view_tst_layoutthreads window_tst_readingcolumn

.PHONY: all setup build run test format format-check renders tsan bench clean

all: build

setup:
	@bash scripts/setup

build: setup
	@cmake -S . -B build/release -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DQUILLMOX_BUILD_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

run: build
	@build/release/src/app/quillmox "$(FILE)"

test:
	@bash scripts/setup test
	@bash scripts/format-check
	@cmake -S . -B build/test -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DQUILLMOX_SANITIZE=ON $(TEST_FLAGS) >/dev/null
	@cmake --build build/test -j $(JOBS)
	@cd build/test && ctest --output-on-failure -j $(JOBS)

format-check:
	@bash scripts/format-check

# Formats every C++ source as .clang-format says.
format:
	@git ls-files -- '*.cpp' '*.h' | xargs clang-format -i

# Pictures for people to look at after a change of the look; nothing is compared. They come from
# the sanitizer build, so its leak checker runs with the test run's suppressions.
renders:
	@bash scripts/setup test
	@cmake -S . -B build/test -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DQUILLMOX_SANITIZE=ON $(TEST_FLAGS) >/dev/null
	@cmake --build build/test -j $(JOBS) --target view_renders window_snapshots
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 build/test/tests/kit/view/view_renders build/renders
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 build/test/tests/window/window_snapshots build/renders/window
	@echo "the pictures are in build/renders"

tsan:
	@bash scripts/setup test
	@cmake -S . -B build/tsan -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DQUILLMOX_TSAN=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target $(TSAN_TESTS)
	@cd build/tsan && ctest --output-on-failure -R '$(subst $(eval) ,|,$(TSAN_TESTS))'

bench:
	@bash scripts/setup bench
	@cmake -S . -B build/bench -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DQUILLMOX_BUILD_TESTS=OFF -DQUILLMOX_BUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
