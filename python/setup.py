"""Builds libg7231.so.1 with the project's CMake and bundles it inside the package.

The C sources are the folder above this one, or G7231_SOURCE_DIR. The library is
built as the project builds it (Release, its own compile flags, every vector
path), shared, without the tests; CMAKE_BUILD_PARALLEL_LEVEL sets the jobs.
Beside it goes libg7231frames.so, the frame loops of src/ over the public
interface, compiled with the C compiler CC (default cc) and the usual CPPFLAGS,
CFLAGS and LDFLAGS. With
G7231_SYSTEM_LIBRARY_BUILD naming a CMake build tree of the library, nothing is
built or bundled but the frame loops: the package then loads the system's
libg7231.so.1.
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = pathlib.Path(os.environ.get("G7231_SOURCE_DIR", HERE.parent)).resolve()
LIBRARY = "libg7231.so.1"
# A distribution's build: the CMake build tree of the system's library, whose
# headers the frame loops are compiled with; no copy of the library is bundled.
SYSTEM_LIBRARY_BUILD = os.environ.get("G7231_SYSTEM_LIBRARY_BUILD")
FRAME_LOOPS = "libg7231frames.so"


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(g7231 VERSION ([0-9.]+)", text).group(1)


class BuildWithLibrary(build_py):
    """build_py that also builds the C library and copies it into the package."""

    def run(self):
        super().run()
        package = pathlib.Path(self.build_lib) / "g7231"
        package.mkdir(parents=True, exist_ok=True)
        if SYSTEM_LIBRARY_BUILD:
            build_dir = pathlib.Path(SYSTEM_LIBRARY_BUILD).resolve()
        else:
            build_dir = pathlib.Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
            subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                            "-DBUILD_SHARED_LIBS=ON", "-DG7231_BUILD_TESTS=OFF"], check=True)
            jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
            subprocess.run(["cmake", "--build", str(build_dir), "--target", "g7231lib", "-j", jobs], check=True)
            shutil.copyfile(build_dir / LIBRARY, package / LIBRARY)
        flags = [*shlex.split(os.environ.get("CPPFLAGS", "")), *shlex.split(os.environ.get("CFLAGS", "")),
                 *shlex.split(os.environ.get("LDFLAGS", ""))]
        subprocess.run([os.environ.get("CC", "cc"), "-std=c99", "-O2", *flags, "-fPIC", "-shared", "-Wall", "-Wextra",
                        "-Werror", f"-I{SOURCE / 'include'}", f"-I{build_dir / 'include'}",
                        str(HERE / "src" / "frame_loops.c"), "-o", str(package / FRAME_LOOPS)], check=True)


class BinaryDistribution(Distribution):
    """The package carries a native library, so its wheel is platform specific."""

    def has_ext_modules(self):
        return True


setup(version=project_version(), cmdclass={"build_py": BuildWithLibrary}, distclass=BinaryDistribution)
