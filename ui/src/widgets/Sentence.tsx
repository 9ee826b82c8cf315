import { keepUnits, sentenceParts } from '../lib/format';
import { Code } from './Code';

/** A sentence shown as text (often the backend's): numbers kept with their units, quoted names in code face. */
export function Sentence({ text }: { text: string }) {
  return (
    <>
      {sentenceParts(text).map((p, i) => (p.code ? <Code key={i}>{p.text}</Code> : <span key={i}>{keepUnits(p.text)}</span>))}
    </>
  );
}
