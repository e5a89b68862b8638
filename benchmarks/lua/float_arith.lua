-- Float arithmetic: a Mandelbrot set printed as counts (port of float_arith.py).
local function mandel(w, h, limit)
  local inside, iters = 0, 0
  for py = 0, h - 1 do
    local ci = py * 2.0 / h - 1.0
    for px = 0, w - 1 do
      local cr = px * 3.0 / w - 2.0
      local zr, zi, n = 0.0, 0.0, 0
      while n < limit and zr * zr + zi * zi < 4.0 do
        zr, zi = zr * zr - zi * zi + cr, 2.0 * zr * zi + ci
        n = n + 1
      end
      iters = iters + n
      if n == limit then inside = inside + 1 end
    end
  end
  return inside, iters
end
local a, b = mandel(320, 200, 100)
print((a // 100) .. " " .. (b // 10000))
