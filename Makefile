# Velmorane: set-up, build, tests and benchmarks on Debian 12.
#   make test   installs what is missing, builds and runs every test
#   make run    installs what is missing, builds and starts the workstation

BUILD  ?= build
JOBS   ?= $(shell nproc)
SUDO   := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Every Debian package the build, the tests and the benchmarks need.
DEB_PACKAGES := g++ cmake ninja-build pkg-config ccache locales clang-format \
  googletest libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev liblapacke-dev libopenblas-dev \
  libdcmtk-dev dcmtk libopenjp2-7-dev python3-pydicom python3-numpy python3-scipy qtbase5-dev libvtk9-dev libfftw3-dev \
  firebird3.0-server-core libfbclient2 firebird-dev firebird3.0-utils firebird3.0-server libsqlite3-dev

# The fuzzing tool chain (clang with libFuzzer) for `make fuzz`.
DEB_PACKAGES += clang libfuzzer-14-dev
# The program test starts the workstation on a virtual X display.
DEB_PACKAGES += xvfb xauth x11-utils xdotool # xdotool: the scripted session's X events
DEB_PACKAGES += libjpeg-dev dcm2niix # JPEG pictures; dcm2niix: the series-load benchmark's peer
DEB_PACKAGES += libboost-system-dev # asio: the receiving service's command sockets
DEB_PACKAGES += elastix # the batch co-registration benchmark's peer
DEB_PACKAGES += netcat-openbsd # nc: the design push benchmark's peer
# NIfTI/Analyze files; nibabel reads written files back in tests and is the NIfTI benchmark's peer;
# ffprobe checks written movies in tests.
DEB_PACKAGES += libnifti2-dev zlib1g-dev python3-nibabel ffmpeg
DEB_PACKAGES += python3-dipy # the diffusion benchmark's peer
DEB_PACKAGES += libopencv-dev libinsighttoolkit5-dev # the region and pixel editor benchmarks' peers
DEB_PACKAGES += libpugixml-dev # BOLD design files
DEB_PACKAGES += libqt5charts5-dev # region curve, histogram and value-buffer charts; co-registration graphs
DEB_PACKAGES += imagemagick # the program test screenshots the main window (import)
DEB_PACKAGES += python3-sklearn # the DCE AIF search benchmark's peer (KMeans)
DEB_PACKAGES += python3-matplotlib # point-in-outline reference of the slice tracer test
DEB_PACKAGES += libqt5svg5-dev # the perfusion window copies its chart as SVG
DEB_PACKAGES += libvtk9-qt-dev # the 3D viewers' render window inside Qt widgets
DEB_PACKAGES += xdg-utils # xdg-open: the database window opens stored PDF documents
DEB_PACKAGES += dicom3tools # dciodvfy: the tests judge the DICOM files the program writes

.PHONY: deps bench-deps configure build test bench run clean format format-check layer-check test-asan fuzz fuzz-soak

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

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a tree of its own. Line tables (-g1) are all the sanitizers' reports need,
# at about half the disk of full debug information.
ASAN_BUILD ?= build-asan
SANITIZE_FLAGS := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
test-asan: deps
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(SANITIZE_FLAGS) -DVELM_SANITIZE=address,undefined >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) --timeout 600

# Every libFuzzer target in fuzz/ for FUZZ_SECONDS seconds each, under
# AddressSanitizer and UndefinedBehaviorSanitizer, built by clang in its own
# tree; FUZZ_JOBS targets at once (default 1).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz: deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(SANITIZE_FLAGS) -DVELM_SANITIZE=address,undefined,fuzzer-no-link \
	  -DVELM_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target velm_fuzzers
	FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The same for half an hour per target (FUZZ_JOBS=n runs n targets at once).
fuzz-soak:
	$(MAKE) fuzz FUZZ_SECONDS=1800

# Packages only the benchmarks need, never installed by make test or make run.
# orthanc: the receiving service's database-backed peer; each benchmark round
# starts a private instance of its own, so the package's own server must not
# start when installed (a policy-rc.d that refuses every start, for the
# install only, unless one is in place already).
BENCH_PACKAGES := orthanc

bench-deps: deps
	@own=""; \
	if [ ! -e /usr/sbin/policy-rc.d ]; then \
	  printf '#!/bin/sh\nexit 101\n' | $(SUDO) tee /usr/sbin/policy-rc.d >/dev/null && \
	  $(SUDO) chmod 755 /usr/sbin/policy-rc.d && own=1; \
	fi; \
	$(MAKE) --no-print-directory deps DEB_PACKAGES="$(BENCH_PACKAGES)"; rc=$$?; \
	[ -z "$$own" ] || $(SUDO) rm -f /usr/sbin/policy-rc.d; \
	exit $$rc

bench: build bench-deps
	@set -e; for b in $(BUILD)/bench/*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

run: build
	exec $(BUILD)/bin/velmorane

# Every tracked C++ source in the project's own style (.clang-format).
FORMAT_FILES = $$(git ls-files '*.cpp' '*.h')

format: deps
	@clang-format -i $(FORMAT_FILES)

format-check: deps
	@clang-format --dry-run -Werror $(FORMAT_FILES) && echo "format-check: every source is formatted"

# The ui/ rule (cmake/layer-check): outside ui/ folders no source includes a
# Qt widget header or a ui/ header, and no library but the _ui ones links a
# _ui library or Qt5::Widgets. The rooms (cmake/rooms.txt): every include
# keeps to what its room may take.
layer-check: configure
	cmake --build $(BUILD) --target layer_check

clean:
	rm -rf $(BUILD)
