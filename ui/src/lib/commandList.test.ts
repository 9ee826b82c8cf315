// The check the page tests hold saved answers to, on a small list of its own:
// each way an answer can differ from what the backend's writer writes.
import { describe, expect, it } from 'vitest';
import { answerProblems, shapeProblems, type CommandList } from '../../e2e/commandList.mjs';

const list: CommandList = {
  commands: new Map([
    ['get_item', { name: 'get_item', run: 'now', args: [], answer: 'Item' }],
    ['get_items', { name: 'get_items', run: 'task', args: [], answer: 'Item[]' }],
    ['move_items', { name: 'move_items', run: 'task', args: [], answer: 'Moved' }],
    ['quit', { name: 'quit', run: 'now', args: [], answer: 'null' }],
  ]),
  records: new Map([
    [
      'Item',
      {
        name: 'Item',
        fields: [
          { key: 'name', kind: 'string', presence: 'required' },
          { key: 'size', kind: 'u32', presence: 'required' },
          { key: 'level', kind: 'string', presence: 'required', values: ['info', 'warning'] },
          { key: 'note', kind: 'string?', presence: 'optional' },
          { key: 'share', kind: 'f64', presence: 'required' },
        ],
      },
    ],
    ['Moved', { name: 'Moved', elements: ['u64', 'string[]'] }],
  ]),
};

const item = { name: 'a', size: 1, level: 'info', note: null, share: 0.5 };

describe('the answer check', () => {
  it.each([
    ['a record as written', 'get_item', item, []],
    ['a non-finite number, written as null', 'get_item', { ...item, share: null }, []],
    ['a list of records', 'get_items', [item, { ...item, note: 'x' }], []],
    ['an array form', 'move_items', [2, ['m']], []],
    ['nothing for null', 'quit', null, []],
    ['a key left out', 'get_item', { name: 'a', size: 1, level: 'info', share: 0.5 }, ['get_item: Item lacks note']],
    ['a key the backend lacks', 'get_item', { ...item, extra: 1 }, ['get_item: Item has no field extra in the backend']],
    [
      'keys out of order',
      'get_item',
      { size: 1, name: 'a', level: 'info', note: null, share: 0.5 },
      ["get_item: Item's keys are not in the backend's order (name, size, level, note, share)"],
    ],
    ['a number as text', 'get_item', { ...item, size: '1' }, ['get_item.size: "1" is not u32']],
    ['a negative unsigned', 'get_item', { ...item, size: -1 }, ['get_item.size: -1 is not u32']],
    ['a fraction for an integer', 'get_item', { ...item, size: 1.5 }, ['get_item.size: 1.5 is not u32']],
    ['null for a required text', 'get_item', { ...item, name: null }, ['get_item.name: null is not string']],
    ['a text outside the enum', 'get_item', { ...item, level: 'fatal' }, ['get_item.level: "fatal" is none of info, warning']],
    ['a fault inside a list', 'get_items', [item, { ...item, size: true }], ['get_items[1].size: true is not u32']],
    ['an object for a list', 'get_items', { name: 'a' }, ['get_items: {"name":"a"} is not a list (Item[])']],
    ['an array form too short', 'move_items', [2], ['move_items: [2] is not Moved, an array of 2']],
    ['an element of the wrong kind', 'move_items', [2, 'm'], ['move_items[1]: "m" is not a list (string[])']],
    ['a value for null', 'quit', 0, ['quit: 0 is not null']],
    ['an unknown command', 'get_thing', {}, ['get_thing: no such backend command']],
  ])('%s', (_what, command, value, problems) => {
    expect(answerProblems(list, command as string, value)).toEqual(problems);
  });

  it('names a record the list does not hold', () => {
    expect(shapeProblems(list, {}, 'Other')).toEqual(['answer: the backend writes no record Other']);
  });
});
