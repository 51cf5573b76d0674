# Velmorane: set-up, build, tests and benchmarks on Debian 12.
#   make test   installs what is missing, builds and runs every test
#   make run    installs what is missing, builds and starts the workstation

BUILD  ?= build
JOBS   ?= $(shell nproc)
SUDO   := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Every Debian package the build, the tests and the benchmarks need.
DEB_PACKAGES := g++ cmake ninja-build pkg-config ccache locales clang-format \
  googletest libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev liblapacke-dev libopenblas-dev \
  libdcmtk-dev dcmtk libopenjp2-7-dev python3-pydicom python3-numpy qtbase5-dev libvtk9-dev libfftw3-dev \
  firebird3.0-server-core libfbclient2 firebird-dev firebird3.0-utils firebird3.0-server libsqlite3-dev

.PHONY: deps configure build test bench run clean format format-check

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing >/dev/null || exit 1; \
	fi; \
	if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$$'; then \
	  $(SUDO) localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true; \
	fi

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@set -e; for b in $(BUILD)/bench/*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

run: build
	@if [ -x $(BUILD)/bin/velmorane ]; then exec $(BUILD)/bin/velmorane; \
	else echo "The workstation is not built yet: only its libraries and their tests exist so far."; exit 1; fi

# Every tracked C++ source in the project's own style (.clang-format).
FORMAT_FILES = $$(git ls-files '*.cpp' '*.h')

format: deps
	@clang-format -i $(FORMAT_FILES)

format-check: deps
	@clang-format --dry-run -Werror $(FORMAT_FILES) && echo "format-check: every source is formatted"

clean:
	rm -rf $(BUILD)
