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

check: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

bench: build
	@scripts/bench $(BUILD)

# The report of the demo run (make demo builds it too): demo/report/index.html.
.PHONY: report
report: build
	@[ -d demo ] || { echo "report: no demo run yet: make demo makes one" >&2; exit 1; }
	@page=$$($(BUILD)/rwytoll-report demo) && echo "report: page $$page"

clean:
	rm -rf $(BUILD)
