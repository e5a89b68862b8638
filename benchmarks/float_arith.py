# Float arithmetic: a Mandelbrot set on a coarse grid, printed as counts.
def mandel(w, h, limit):
    inside = 0
    iters = 0
    for py in range(h):
        ci = py * 2.0 / h - 1.0
        for px in range(w):
            cr = px * 3.0 / w - 2.0
            zr = 0.0
            zi = 0.0
            n = 0
            while n < limit and zr * zr + zi * zi < 4.0:
                zr, zi = zr * zr - zi * zi + cr, 2.0 * zr * zi + ci
                n += 1
            iters += n
            if n == limit:
                inside += 1
    return inside, iters


r = mandel(320, 200, 100)
print(r[0] // 100, r[1] // 10000)
