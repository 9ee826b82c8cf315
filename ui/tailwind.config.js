/** @type {import('tailwindcss').Config} */
// The theme's tones are binding hex values: each tone's own step carries the
// exact colour, and the lighter and darker steps stay on the same hue.
const tone = (base, steps) => ({ DEFAULT: base, ...steps });

export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  darkMode: 'class',
  theme: {
    extend: {
      // The pulsing dots and bars fade in steps, five a second, instead of
      // once per display frame: the page is painted on the CPU, so a smooth
      // fade repaints the window sixty times a second for as long as the
      // black box records.
      animation: {
        pulse: 'pulse 2s steps(5, jump-none) infinite',
      },
      colors: {
        page: '#0b0d11',
        card: '#12151c',
        raised: '#181c25',
        hover: '#202633',
        ink: '#f3f4f6',
        chart: '#6b7280',
        // Grey text must stay readable on every surface (4.5 : 1 on the
        // lightest one, #202633): Tailwind's own grey 500 reaches 3.1 there.
        gray: {
          50: '#f9fafb', 100: '#f3f4f6', 200: '#e5e7eb', 300: '#d1d5db', 400: '#9ca3af',
          500: '#8b93a0', 600: '#4b5563', 700: '#374151', 800: '#1f2937', 900: '#111827', 950: '#030712',
        },
        emerald: tone('#10b981', {
          50: '#ecfdf5', 100: '#d1fae5', 200: '#a7f3d0', 300: '#6ee7b7', 400: '#34d399',
          500: '#10b981', 600: '#059669', 700: '#047857', 800: '#065f46', 900: '#064e3b', 950: '#022c22',
        }),
        rose: tone('#f43f5e', {
          50: '#fff1f2', 100: '#ffe4e6', 200: '#fecdd3', 300: '#fda4af', 400: '#fb7185',
          500: '#f43f5e', 600: '#e11d48', 700: '#be123c', 800: '#9f1239', 900: '#881337', 950: '#4c0519',
        }),
        amber: tone('#f59e0b', {
          50: '#fffbeb', 100: '#fef3c7', 200: '#fde68a', 300: '#fcd34d', 400: '#fbbf24',
          500: '#f59e0b', 600: '#d97706', 700: '#b45309', 800: '#92400e', 900: '#78350f', 950: '#451a03',
        }),
        sky: tone('#38bdf8', {
          50: '#f0f9ff', 100: '#e0f2fe', 200: '#bae6fd', 300: '#7dd3fc', 400: '#38bdf8',
          500: '#0ea5e9', 600: '#0284c7', 700: '#0369a1', 800: '#075985', 900: '#0c4a6e', 950: '#082f49',
        }),
      },
      fontFamily: {
        sans: ['"Pretendard Variable"', 'Pretendard', '"Malgun Gothic"', '"Segoe UI"', 'system-ui', 'sans-serif'],
        // Consolas is what the monospaced text looks like on Windows; the
        // generic family covers every other system. Kept short: each family a
        // system lacks costs a font lookup per text size and weight on the
        // first layout.
        mono: ['Consolas', 'monospace'],
      },
    },
  },
  plugins: [],
  // Every rule that applies to all elements costs each element its style on
  // every style pass. The utilities' defaults (transforms, rings, shadows,
  // filters) go only to the elements that use those utilities, and colours
  // are plain values instead of a colour with an opacity variable: the page
  // never changes an opacity on its own. The defaults' option is experimental
  // in Tailwind 3 and the build says so; package.json pins the version, so
  // its output cannot change under us.
  experimental: { optimizeUniversalDefaults: true },
  corePlugins: {
    textOpacity: false,
    backgroundOpacity: false,
    borderOpacity: false,
    divideOpacity: false,
    placeholderOpacity: false,
    ringOpacity: false,
  },
};
