#!/usr/bin/env python3
"""The language checker on fixture files: it passes a matching pair and
names each kind of fault."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_lang  # noqa: E402

CH = '''<?xml version="1.0" encoding="UTF-8"?>
<Data>
  <StringTable>
    <IDS_253>[信息] %s   硬盘[%d]恢复正常</IDS_253>
    <IDS_804>通道%02d</IDS_804>
    <IDS_880>全选</IDS_880>
  </StringTable>
  <IDD_218 Title="本地配置"><CID_351>设置视频缓存帧数：</CID_351><CID_1>确定</CID_1></IDD_218>
</Data>
'''
EN = '''<?xml version="1.0" encoding="UTF-8"?>
<Data>
  <StringTable>
    <IDS_253>[Info] %s   Disk[%d] is back to normal</IDS_253>
    <IDS_804>Channel%-3d</IDS_804>
    <IDS_880>All</IDS_880>
  </StringTable>
  <IDD_218 Title="Local Settings"><CID_351>Buffered video frames:</CID_351><CID_1>OK</CID_1></IDD_218>
</Data>
'''
DUMP = 'IDD 218 CLocalConfigDlg\nCID 218 351\nCID 218 1\nIDS 880\n'


class CheckerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def files(self, ch=CH, en=EN, code=''):
        paths = []
        for name, text in (('ch.xml', ch), ('en.xml', en)):
            path = os.path.join(self.dir.name, name)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
            paths.append(path)
        src = os.path.join(self.dir.name, 'src')
        os.makedirs(src, exist_ok=True)
        with open(os.path.join(src, 'Panel.cpp'), 'w', encoding='utf-8') as f:
            f.write(code)
        return paths + [src]

    def errors(self, **kw):
        ch, en, src = self.files(**kw)
        return check_lang.check(ch, en, DUMP, [src])

    def assertFault(self, errors, text):
        self.assertTrue(any(text in e for e in errors), f'{text!r} not among {errors}')

    def test_matching_files_pass(self):
        code = 'CMsgBox::ShowText(this, 880, MB_OK); QString s = LangText(253); LangFormat(804, {1});'
        self.assertEqual(self.errors(code=code), [])

    def test_text_missing_from_one_file(self):
        self.assertFault(self.errors(en=EN.replace('<IDS_880>All</IDS_880>', '')), 'IDS_880 is in')

    def test_conversions_differ(self):
        en = EN.replace('Disk[%d]', 'Disk[%s]')
        self.assertFault(self.errors(en=en), 'IDS_253: conversions sd in')

    def test_text_the_code_uses_is_missing(self):
        self.assertFault(self.errors(code='GetString(text, 716);'), 'IDS_716 (used by')

    def test_control_of_a_registered_dialog_is_missing(self):
        ch = CH.replace('<CID_351>设置视频缓存帧数：</CID_351>', '')
        en = EN.replace('<CID_351>Buffered video frames:</CID_351>', '')
        self.assertFault(self.errors(ch=ch, en=en), 'IDD_218/CID_351 of CLocalConfigDlg')

    def test_file_that_does_not_parse(self):
        self.assertFault(self.errors(ch=CH.replace('</Data>', '')), 'does not parse')

    def test_badly_named_element(self):
        self.assertFault(self.errors(ch=CH.replace('IDS_880>', 'IDS_0880>')), 'element IDS_0880')

    def test_format_arguments_against_the_text(self):
        cases = [
            # (code, the fault said, or None when it holds)
            ('LangFormat(253, {head, 2});', None),
            ('LangFormat(253, {head});', 'IDS_253 has 2 conversions'),
            ('LangFormat(253, {head, f(a, b), c});', 'gives 3 arguments'),
            ('constexpr UINT kDisk = 253;\nLangFormat(kDisk, {QStringLiteral("a,b"), 1});', None),
            ('constexpr UINT kDisk = 253;\nLangFormat(kDisk, {head});', 'IDS_253 has 2 conversions'),
            ('LangFormat(TextOf(x), {1});', 'list its ids in FORMATTED_BY_CODE'),
        ]
        for code, fault in cases:
            with self.subTest(code=code):
                errors = self.errors(code=code)
                if fault is None:
                    self.assertEqual(errors, [])
                else:
                    self.assertFault(errors, fault)

    def test_conversions_as_the_formatter_reads_them(self):
        self.assertEqual(check_lang.conversions('%d%% %-5s %*d %.2x %lld %'), ['d', 's', '*', 'd', 'x', 'd'])
        self.assertEqual(check_lang.conversions('25%透明'), [])


if __name__ == '__main__':
    unittest.main()
