#!/usr/bin/env bash
# Installs the built SDK into a scratch prefix and builds against it the way
# an application would: a C program through pkg-config, and a CMake project
# through find_package(OrvicaSdk).
# Usage: install_consume.sh <build-dir> <scratch-dir> <source-of-c-program> [extra C flags...]
set -euo pipefail
build=$1
scratch=$2
program=$3
shift 3
extra=("$@")

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
# Only the SDK itself: the tools need not be built for this test.
cmake --install "$build" --prefix "$prefix" --component sdk >/dev/null

pcdir=$(dirname "$(find "$prefix" -name orvicasdk.pc | head -n1)")
export PKG_CONFIG_PATH=$pcdir
libdir=$(pkg-config --variable=libdir orvicasdk)

cc -std=c11 -Wall -Wextra -Werror "${extra[@]}" -o "$scratch/by_pkgconfig" "$program" \
   $(pkg-config --cflags --libs orvicasdk)
LD_LIBRARY_PATH=$libdir "$scratch/by_pkgconfig"

mkdir -p "$scratch/project"
cp "$program" "$scratch/project/main.c"
cat > "$scratch/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Consumer LANGUAGES C)
find_package(OrvicaSdk REQUIRED)
add_executable(by_find_package main.c)
set_property(TARGET by_find_package PROPERTY C_STANDARD 11)
target_compile_options(by_find_package PRIVATE ${extra[*]:-})
target_link_options(by_find_package PRIVATE ${extra[*]:-})
target_link_libraries(by_find_package PRIVATE OrvicaSdk::OrvicaSdk)
CMAKE
cmake -S "$scratch/project" -B "$scratch/project/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/project/build" >/dev/null
"$scratch/project/build/by_find_package"
