#!/usr/bin/env python3
"""Milliseconds from launching a command to its window, named TITULO, being mapped on the screen
(a window, or an icon in the task bar's notification area).

   ate_a_janela.py TITULO COMANDO [ARGUMENTOS...]

TITULO may be classe:NOME, for a window named by its class hint's instance name instead.

Asks the X server itself (libX11 through ctypes, one connection, every millisecond) instead of
starting a program per look, which on a small machine costs more than what it measures. Prints the
milliseconds; the command goes on running, and its process number goes to standard error."""
import ctypes
import ctypes.util
import subprocess
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]


class ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


x11.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ClassHint)]


class Attributes(ctypes.Structure):
    # XWindowAttributes up to map_state, the field looked at.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("rest", ctypes.c_byte * 64)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
IS_VIEWABLE = 2


def children(display, window):
    root, parent, lista, quantos = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(lista),
                          ctypes.byref(quantos)):
        return []
    filhos = [lista[i] for i in range(quantos.value)]
    if lista:
        x11.XFree(lista)
    return filhos


def named(display, window, titulo):
    # "classe:NOME": the window's instance name (an icon in the notification area has no title).
    if titulo.startswith(b"classe:"):
        dica = ClassHint()
        if not x11.XGetClassHint(display, window, ctypes.byref(dica)):
            return False
        return dica.res_name == titulo[len(b"classe:"):]
    nome = ctypes.c_char_p()
    if x11.XFetchName(display, window, ctypes.byref(nome)) and nome.value is not None:
        igual = nome.value == titulo
        x11.XFree(nome)
        return igual
    return False


def shown(display, window, titulo):
    if not named(display, window, titulo):
        return False
    atributos = Attributes()
    return x11.XGetWindowAttributes(display, window, ctypes.byref(atributos)) and \
        atributos.map_state == IS_VIEWABLE


def main():
    titulo = sys.argv[1].encode()
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("ate_a_janela.py: sem tela")
    raiz = x11.XDefaultRootWindow(display)
    inicio = time.monotonic()
    processo = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Top-level windows and, under a window manager, the windows inside its frames and inside its
    # task bar's notification area (an icon by the clock).
    def janelas():
        for topo in children(display, raiz):
            yield topo
            for filho in children(display, topo):
                yield filho
                yield from children(display, filho)

    while not any(shown(display, janela, titulo) for janela in janelas()):
        if processo.poll() is not None:
            sys.exit("ate_a_janela.py: o programa terminou sem mostrar a janela")
        time.sleep(0.001)
    print(round((time.monotonic() - inicio) * 1000))
    print(processo.pid, file=sys.stderr)


main()
