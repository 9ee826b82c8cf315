// The chip and text classes of the page's tones.
import type { Tone } from './diagnosticsRules';

export const chipTone: Record<Tone, string> = {
  rose: 'border-rose/30 bg-rose/15 text-rose-300',
  amber: 'border-amber/30 bg-amber/15 text-amber-300',
  emerald: 'border-emerald/30 bg-emerald/15 text-emerald-300',
  sky: 'border-sky/30 bg-sky/15 text-sky-300',
  neutral: 'border-white/10 bg-white/[0.06] text-gray-300',
};

export const textTone: Record<Tone, string> = {
  rose: 'text-rose-400',
  amber: 'text-amber-400',
  emerald: 'text-emerald-400',
  sky: 'text-sky-400',
  neutral: 'text-gray-400',
};
