# The two commands that matter: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build static run test test-unit test-integration test-browser test-shell clean

all: build

# Debian packages (idempotent) and the pinned npm packages.
deps: $(BUILD)/.deps-ok node_modules/.package-lock.json

$(BUILD)/.deps-ok: scripts/install-deps.sh
	bash scripts/install-deps.sh
	@mkdir -p $(BUILD) && touch $@

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	node scripts/build-static.mjs $(BUILD)/static

run: build
	mkdir -p data
	$(BUILD)/qordel serve

test: build
	$(MAKE) --no-print-directory test-unit test-integration test-browser test-shell

test-unit:
	$(BUILD)/unit_tests --gtest_brief=1

# Against SQLite always, and against a private PostgreSQL server that the
# script starts (and stops) around the run.
test-integration:
	bash scripts/with-test-postgres.sh node --test --test-concurrency=1 tests/integration/

# Real pages in Debian's Chromium (screenshots land in tests/artifacts/).
test-browser:
	node --test --test-concurrency=1 tests/browser/

# The desktop shell in a real window under Xvfb (skipped, and said so,
# when no display server can be started).
test-shell:
	node --test tests/shell/

clean:
	rm -rf $(BUILD)
