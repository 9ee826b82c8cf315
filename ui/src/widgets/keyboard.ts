import type { KeyboardEvent } from 'react';

/**
 * What an element that is not a button needs to act like one for the keyboard (a rule row, a
 * table row, a tile): it takes focus, and Enter or Space does what a click does.
 */
export function pressKeys(onPress: () => void) {
  return {
    tabIndex: 0,
    onKeyDown: (e: KeyboardEvent) => {
      if (e.target !== e.currentTarget) return; // a control inside it handles its own keys
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        onPress();
      }
    },
  };
}
