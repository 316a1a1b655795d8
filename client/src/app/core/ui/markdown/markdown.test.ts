import { Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { MarkdownComponent, renderMarkdown } from './markdown';

describe('renderMarkdown', () => {
  const cases: [string, string, string][] = [
    ['a heading and a paragraph', '# Bills\n\nCreates a bill.', '<h1>Bills</h1>\n<p>Creates a bill.</p>\n'],
    ['a single newline is a line break', 'one\ntwo', '<p>one<br>two</p>\n'],
    [
      'a GitHub table',
      '| a | b |\n|---|---|\n| 1 | 2 |',
      '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody><tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody></table>\n',
    ],
    ['inline code', 'use `pm.test`', '<p>use <code>pm.test</code></p>\n'],
    ['a script element is removed', 'a<script>alert(1)</script>', '<p>a</p>\n'],
    ['an event handler is removed', '<img src="x.png" onerror="alert(1)">', '<img src="x.png">'],
    ['a javascript link loses its address', '[x](javascript:alert(1))', '<p><a>x</a></p>\n'],
    [
      'a link opens in a new context without its opener',
      '[docs](https://x.io/a)',
      '<p><a href="https://x.io/a" target="_blank" rel="noopener noreferrer">docs</a></p>\n',
    ],
    ['an id cannot take a jump target of the page', '<h2 id="top">Hi</h2>', '<h2 id="user-content-top">Hi</h2>'],
    ['a style element is removed', '<style>body{display:none}</style>\n\ntext', '<p>text</p>\n'],
    ['a style attribute is removed', '<p style="color:red">red</p>', '<p>red</p>'],
    ['a form and its input are removed', '<form action="https://x.io"><input name="q"></form>after', 'after'],
    ['a task list keeps its text without check boxes', '- [x] done', '<ul>\n<li> done</li>\n</ul>\n'],
    ['an iframe is removed', '<iframe src="https://x.io"></iframe>', ''],
  ];
  it.each(cases)('%s', (_name, text, want) => expect(renderMarkdown(text)).toBe(want));

  it('renders null and empty text as nothing', () => {
    expect(renderMarkdown(null)).toBe('');
    expect(renderMarkdown('')).toBe('');
  });
});

@Component({
  imports: [MarkdownComponent],
  template: `<app-markdown [text]="text()" />`,
})
class Host {
  readonly text = signal<string | null>('**bold**');
}

describe('MarkdownComponent', () => {
  it('shows the rendered text in a vl-md block and follows a new text', () => {
    const fixture = TestBed.createComponent(Host);
    fixture.detectChanges();
    const block = (fixture.nativeElement as HTMLElement).querySelector('.vl-md')!;
    expect(block.innerHTML).toBe('<p><strong>bold</strong></p>\n');
    fixture.componentInstance.text.set('<a href="https://x.io" onclick="steal()">x</a>');
    fixture.detectChanges();
    expect(block.innerHTML).toBe('<p><a href="https://x.io" target="_blank" rel="noopener noreferrer">x</a></p>\n');
    fixture.componentInstance.text.set(null);
    fixture.detectChanges();
    expect(block.innerHTML).toBe('');
  });
});
