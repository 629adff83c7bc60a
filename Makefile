# The three commands a user types: make demo, make check, make bench.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build demo check bench clean deps

all: build

deps:
	@scripts/setup-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

check: build build-san
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(SAN_ENV) ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)
	@scripts/fuzz check $(FUZZ_BUILD) $(JOBS)

# Each call writes into the first of demo/, demo-2/, demo-3/ ... that does not exist.
demo: build
	@scripts/demo $(BUILD)

bench: build
	@scripts/bench $(BUILD)

# The report of the demo folder run in last (make demo builds it too): demo/report/index.html,
# or that of demo-2/, demo-3/ ... which later calls of make demo write into.
.PHONY: report
report: build
	@dir=$$(scripts/demo --latest) && page=$$($(BUILD)/rwytoll-report "$$dir") && echo "report: page $$page"

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)

# Sanitizer build: the same sources and tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# Floating-point division by zero is defined in this program (it gives infinities and
# not-a-numbers that flow on), so that check stays off; a double converted to an integer it does
# not fit is undefined and is checked.
SAN_BUILD ?= build-san
SANITIZE := -fsanitize=address,undefined -fsanitize=float-cast-overflow \
  -fno-sanitize=float-divide-by-zero -fno-sanitize-recover=all -fno-omit-frame-pointer -g
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: build-san fuzz

build-san: deps
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$(SANITIZE)" >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)

# Fuzzing with clang's libFuzzer: each target runs FUZZ_SECONDS (make check runs each briefly).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz:
	@scripts/fuzz long $(FUZZ_BUILD) $(JOBS) $(FUZZ_SECONDS)
